-- after 022
CREATE OR REPLACE FUNCTION public.server_open_session(user_role text, token_hash bytea, remember boolean,
                                                      device_name text) RETURNS timestamptz
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  expires timestamptz := now() + CASE WHEN remember THEN interval '60 days' ELSE interval '12 hours' END;
BEGIN
  PERFORM public.server_check_token_hash(token_hash);
  IF remember IS NULL OR device_name IS NULL OR length(device_name) > 200 THEN
    PERFORM public.account_fail('invalid-argument', 'a device name is at most 200 characters');
  END IF;
  PERFORM 1 FROM public.app_users u
   WHERE u.role_name = server_open_session.user_role AND u.deleted_at IS NULL AND NOT u.disabled FOR UPDATE;
  IF NOT FOUND THEN
    PERFORM public.account_fail('user-not-found', 'there is no such account');
  END IF;
  -- Sessions that ended long ago mean nothing any more.
  DELETE FROM public.server_sessions s
   WHERE s.user_role = server_open_session.user_role
     AND coalesce(s.revoked_at, s.expires_at) < now() - interval '1 day';
  UPDATE public.server_sessions s SET revoked_at = now()
   WHERE s.token_hash IN (SELECT o.token_hash FROM public.server_sessions o
                           WHERE o.user_role = server_open_session.user_role AND o.revoked_at IS NULL
                             AND o.expires_at > now()
                           ORDER BY o.created_at DESC, o.token_hash
                           OFFSET public.account_session_limit() - 1);
  INSERT INTO public.server_sessions (token_hash, user_role, expires_at, remembered, device_name)
    VALUES (token_hash, user_role, expires, remember, device_name);
  RETURN expires;
END $$;
ALTER FUNCTION server_open_session(text,bytea,boolean,text) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_open_session(text,bytea,boolean,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION server_open_session(text,bytea,boolean,text) TO "@db@_server";
