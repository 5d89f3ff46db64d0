-- after 001
-- A number exactly, infinities included: orders numbers that share one float8 (ints beyond 2^53).
CREATE OR REPLACE FUNCTION doc_number(v jsonb) RETURNS numeric
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT CASE WHEN jsonb_typeof(v) = 'number' THEN v::numeric
                    ELSE doc_float(v)::numeric END $$;
