-- A transaction that marks many documents (a batch of new players or programs, a restore) swept the marks of
-- finished transactions before each mark it made, reading its own earlier marks every time: a batch of n
-- new documents read n²/2 marks. The sweep now runs before a transaction's first mark only.
CREATE OR REPLACE FUNCTION doc_mark(p_kind text, p_key text, p_gym text, p_coach text, p_player text)
  RETURNS void LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.doc_tx_marks WHERE tx = pg_current_xact_id()) THEN
    -- Marks of transactions every running one has outlived are of no use any more.
    DELETE FROM public.doc_tx_marks WHERE tx < pg_snapshot_xmin(pg_current_snapshot());
  END IF;
  INSERT INTO public.doc_tx_marks (kind, key, gym, coach, player) VALUES (p_kind, p_key, p_gym, p_coach, p_player);
END $$;
