-- after 046
-- A `players` document carrying the address of a gym's owner or coach decides where he lands and what he
-- reads as a player: only his gym's owner, the administrator or the operator address one to him. Whoever
-- last set a player document's address and gym is kept (staff_player_documents), so that a document a
-- coach addressed before its address became a colleague's stays nobody's.
CREATE OR REPLACE FUNCTION public.doc_guard_staff_player() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  kind text;
  address text;
  staff_gym text;
  staff_found boolean;
BEGIN
  IF pg_trigger_depth() > 1 THEN
    RETURN NEW;
  END IF;
  -- The client writes with INSERT .. ON CONFLICT DO UPDATE: a stored document is checked as the update.
  IF TG_WHEN = 'BEFORE' AND TG_OP = 'INSERT' AND EXISTS (SELECT 1 FROM public.docs d WHERE d.path = NEW.path) THEN
    RETURN NEW;
  END IF;
  IF TG_OP = 'UPDATE' AND OLD.data -> 'email' IS NOT DISTINCT FROM NEW.data -> 'email'
     AND OLD.data -> 'tenantId' IS NOT DISTINCT FROM NEW.data -> 'tenantId' THEN
    RETURN NEW;
  END IF;
  kind := public.rls_kind();
  address := public.doc_text(NEW.data -> 'email');
  -- Who set the address is kept once the document is written: a commit held before its row is stored
  -- keeps nothing another commit of the same document would wait for.
  IF TG_WHEN = 'AFTER' THEN
    IF kind IS NULL OR kind IN ('super', 'owner') THEN
      INSERT INTO public.staff_player_documents (path) VALUES (NEW.path) ON CONFLICT DO NOTHING;
    ELSE
      DELETE FROM public.staff_player_documents s WHERE s.path = NEW.path;
    END IF;
    RETURN NEW;
  END IF;
  IF address IS NOT NULL THEN
    SELECT u.tenant_id INTO staff_gym FROM public.app_users u
     WHERE u.email_key = lower(btrim(address)) AND u.kind IN ('owner', 'coach') AND u.deleted_at IS NULL;
    staff_found := FOUND;
    IF staff_found AND kind IS NOT NULL AND kind <> 'super'
       AND NOT (kind = 'owner' AND public.rls_gym() IS NOT DISTINCT FROM staff_gym) THEN
      PERFORM public.doc_refuse('a player document with a staff member''s address is made by his gym''s owner');
    END IF;
  END IF;
  RETURN NEW;
END $$;
ALTER FUNCTION doc_guard_staff_player() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_guard_staff_player() FROM PUBLIC;
CREATE OR REPLACE TRIGGER docs_guard_staff_player BEFORE INSERT OR UPDATE ON docs FOR EACH ROW
  WHEN (NEW.parent = 'players')
  EXECUTE FUNCTION public.doc_guard_staff_player();
CREATE OR REPLACE TRIGGER docs_staff_player_kept AFTER INSERT OR UPDATE ON docs FOR EACH ROW
  WHEN (NEW.parent = 'players')
  EXECUTE FUNCTION public.doc_guard_staff_player();
