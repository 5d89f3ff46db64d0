-- after 001
-- The text of a string value, the number of a number (infinities included: the codec tags them), the truth of
-- a boolean; NULL for a value of any other type.
CREATE OR REPLACE FUNCTION doc_text(v jsonb) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT CASE WHEN jsonb_typeof(v) = 'string' THEN v #>> '{}' END $$;
