-- after 007
CREATE OR REPLACE FUNCTION doc_refuse(reason text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
BEGIN
  RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege', MESSAGE = 'Missing or insufficient permissions: ' || reason;
END $$;
