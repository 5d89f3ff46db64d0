-- after 008
-- The gym a staff account acts for, as the server's records and documents say; none when the documents
-- took it away. An owner's gym is the one the super administrator tied him to, while its document exists;
-- otherwise the gym whose document names his address, as the sign-in recognises owners (the gym form makes
-- the owner's account first, then that document). A coach's gym is the one he was made for, while his
-- staff record does not say otherwise: a record that is frozen, of another role or of another gym takes
-- his rights away, and so does a record that was deleted (the coach was moved out); a record not written
-- yet (the owner's form writes it just after the account) does not.
CREATE OR REPLACE FUNCTION public.account_staff_gym(uid text, kind text, email_key text, recorded_gym text)
  RETURNS text
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  gym text;
  staff jsonb;
BEGIN
  IF kind = 'owner' THEN
    IF recorded_gym IS NOT NULL AND NOT public.account_doc_removed('tenants/' || recorded_gym) THEN
      RETURN recorded_gym;
    END IF;
    SELECT d.id INTO gym FROM public.docs d
     WHERE d.parent = 'tenants' AND lower(d.f_email) = account_staff_gym.email_key
     ORDER BY d.create_time, d.id LIMIT 1;
    RETURN gym;
  ELSIF kind = 'coach' THEN
    SELECT d.data INTO staff FROM public.docs d WHERE d.path = 'users/' || uid;
    IF NOT FOUND THEN
      RETURN CASE WHEN public.account_doc_removed('users/' || uid) THEN NULL ELSE recorded_gym END;
    END IF;
    IF staff -> 'isActive' = 'false'::jsonb OR staff ->> 'role' IS DISTINCT FROM 'coach'
       OR staff ->> 'tenantId' IS DISTINCT FROM recorded_gym THEN
      RETURN NULL;
    END IF;
    RETURN recorded_gym;
  END IF;
  RETURN recorded_gym;
END $$;
ALTER FUNCTION account_staff_gym(text,text,text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION account_staff_gym(text,text,text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION account_staff_gym(text,text,text,text) TO "@db@_account_admin";
