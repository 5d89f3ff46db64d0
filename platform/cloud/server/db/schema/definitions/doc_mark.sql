-- after 032
CREATE OR REPLACE FUNCTION doc_mark(p_kind text, p_key text, p_gym text, p_coach text, p_player text)
  RETURNS void LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM public.doc_sweep_marks();
  INSERT INTO public.doc_tx_marks (kind, key, gym, coach, player) VALUES (p_kind, p_key, p_gym, p_coach, p_player);
END $$;
ALTER FUNCTION doc_mark(text,text,text,text,text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_mark(text,text,text,text,text) FROM PUBLIC;
