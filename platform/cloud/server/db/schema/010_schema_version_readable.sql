-- Which schema changes the database holds, readable by every user: a program reads it when it connects and
-- refuses a database that a newer program has changed, rather than misreading documents it does not know.
GRANT SELECT ON public.schema_migrations TO "@db@_app";
