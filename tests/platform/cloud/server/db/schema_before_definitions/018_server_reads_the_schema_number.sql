-- The network's server refuses to start on a database whose schema is not the one it was built for (a change
-- not applied yet, or one newer than it knows): it reads which changes are applied.
GRANT SELECT ON public.schema_migrations TO "@db@_server";
