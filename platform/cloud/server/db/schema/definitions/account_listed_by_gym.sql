-- after 008
-- Whether a gym still lists this account: an owner named by a gym's document or tied to a gym that exists, a
-- coach with a staff record, and anyone whose address a player document of another gym than his carries
-- (the program's sign-in takes an account it finds no document of as an orphan and deletes it, but his
-- reading rules hide the documents of gyms other than his). Such an account is not its user's to delete;
-- the gym removes the record (the screens say so to a coach), after which the account deletes itself on its
-- next sign-in.
CREATE OR REPLACE FUNCTION public.account_listed_by_gym(uid text, kind text, email_key text, recorded_gym text)
  RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT CASE kind
    WHEN 'owner' THEN
      EXISTS (SELECT 1 FROM public.docs d
               WHERE d.parent = 'tenants' AND lower(d.f_email) = account_listed_by_gym.email_key)
      OR EXISTS (SELECT 1 FROM public.docs d WHERE d.path = 'tenants/' || recorded_gym)
    WHEN 'coach' THEN EXISTS (SELECT 1 FROM public.docs d WHERE d.path = 'users/' || uid)
    ELSE false END
  OR EXISTS (SELECT 1 FROM public.docs d
              WHERE d.parent = 'players' AND lower(btrim(d.f_email)) = account_listed_by_gym.email_key
                AND d.f_tenant_id IS DISTINCT FROM account_listed_by_gym.recorded_gym) $$;
ALTER FUNCTION account_listed_by_gym(text,text,text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION account_listed_by_gym(text,text,text,text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION account_listed_by_gym(text,text,text,text) TO "@db@_account_admin";
