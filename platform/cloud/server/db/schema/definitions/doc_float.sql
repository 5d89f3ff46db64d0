-- after 001
CREATE OR REPLACE FUNCTION doc_float(v jsonb) RETURNS float8
  LANGUAGE sql IMMUTABLE PARALLEL SAFE STRICT
  AS $$ SELECT CASE WHEN jsonb_typeof(v) = 'number' THEN v::float8
                    WHEN jsonb_typeof(v) <> 'object' THEN NULL
                    WHEN v = '{"__double__": "Infinity"}' THEN 'Infinity'::float8
                    WHEN v = '{"__double__": "-Infinity"}' THEN '-Infinity'::float8
                    WHEN v = '{"__double__": "-0"}' THEN 0::float8 END $$;
