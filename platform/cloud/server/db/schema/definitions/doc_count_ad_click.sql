-- after 019
-- Counts one click of the caller on advertisement `ad`; refuses past the minute's allowance.
CREATE OR REPLACE FUNCTION doc_count_ad_click(ad text) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  who constant text := public.rls_account_role();
BEGIN
  DELETE FROM public.doc_ad_clicks c WHERE c.ad = doc_count_ad_click.ad AND c.at < now() - interval '1 minute';
  IF (SELECT count(*) FROM public.doc_ad_clicks c WHERE c.ad = doc_count_ad_click.ad AND c.clicker = who)
     >= public.doc_ad_clicks_per_minute() THEN
    RAISE EXCEPTION USING ERRCODE = 'TV000',
      MESSAGE = 'resource-exhausted: an advertisement counts a few clicks of a player per minute';
  END IF;
  INSERT INTO public.doc_ad_clicks (ad, clicker) VALUES (doc_count_ad_click.ad, who);
END $$;
ALTER FUNCTION doc_count_ad_click(text) OWNER TO "@db@_definer";
REVOKE ALL ON FUNCTION doc_count_ad_click(text) FROM PUBLIC;
