-- after 008
-- The delay, in milliseconds, the server adds to every failed authentication; 0 when it adds none.
CREATE OR REPLACE FUNCTION public.account_sign_in_delay() RETURNS integer
  LANGUAGE sql STABLE SET search_path = pg_catalog, public AS $$
  SELECT CASE WHEN 'auth_delay' = ANY (string_to_array(replace(current_setting('shared_preload_libraries'),
                                                               ' ', ''), ','))
              THEN coalesce((SELECT s.setting::integer FROM pg_settings s
                              WHERE s.name = 'auth_delay.milliseconds'), 0)
              ELSE 0 END $$;
REVOKE ALL ON FUNCTION account_sign_in_delay() FROM PUBLIC;
