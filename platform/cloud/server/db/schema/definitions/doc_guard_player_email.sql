-- after 039
-- The e-mail address of a player whose account exists stays as it is: his account finds his document by that
-- address (account_player_document), so another address would cut him off from it. Until the account is made
-- his coach may still correct it; the administrator may change it at any time.
CREATE OR REPLACE FUNCTION public.doc_guard_player_email() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  kind text;
BEGIN
  IF pg_trigger_depth() > 1 THEN
    RETURN NEW;
  END IF;
  kind := public.rls_kind();
  IF kind IS NULL OR kind = 'super' THEN
    RETURN NEW;
  END IF;
  IF EXISTS (SELECT 1 FROM public.app_users u
              WHERE u.email_key = lower(OLD.f_email) AND u.email = OLD.f_email AND u.kind = 'player'
                AND u.deleted_at IS NULL AND u.tenant_id IS NOT DISTINCT FROM OLD.f_tenant_id) THEN
    PERFORM public.doc_refuse('the e-mail address of a player who has an account is not changed');
  END IF;
  RETURN NEW;
END $$;
ALTER FUNCTION doc_guard_player_email() OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_guard_player_email() FROM PUBLIC;
CREATE OR REPLACE TRIGGER docs_guard_player_email BEFORE UPDATE ON docs FOR EACH ROW
  WHEN (NEW.parent = 'players' AND OLD.data -> 'email' IS DISTINCT FROM NEW.data -> 'email')
  EXECUTE FUNCTION public.doc_guard_player_email();
