-- after 018
-- The network's server refuses to start while a definition is not the one it was built for: it reads which
-- are applied, as it reads the numbered changes (018).
GRANT SELECT ON public.schema_definitions TO "@db@_server";
