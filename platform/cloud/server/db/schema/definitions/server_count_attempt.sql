-- after 016
-- Fails "too-many-requests" while `subject` waits, else counts a failure for it.
CREATE OR REPLACE FUNCTION public.server_count_attempt(subject text, threshold integer) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
  limits record;
  entry public.server_sign_in_failures;
  failures integer := 0;
  blocked timestamptz;
BEGIN
  SELECT * INTO limits FROM public.server_sign_in_limits();
  PERFORM pg_advisory_xact_lock(hashtextextended('server_sign_in:' || subject, 0));
  SELECT * INTO entry FROM public.server_sign_in_failures f WHERE f.subject = server_count_attempt.subject;
  IF FOUND AND entry.blocked_until > now() THEN
    PERFORM public.account_fail('too-many-requests', 'too many failed attempts; try again later');
  END IF;
  IF FOUND AND greatest(entry.last_failure, entry.blocked_until) > now() - limits.win THEN
    failures := entry.failures;
  END IF;
  failures := failures + 1;
  IF failures >= threshold THEN
    blocked := now() + least(limits.first_wait * (2 ^ least(failures - threshold, 16)), limits.longest_wait);
  END IF;
  INSERT INTO public.server_sign_in_failures AS f (subject, failures, last_failure, blocked_until)
    VALUES (subject, failures, now(), blocked)
    ON CONFLICT ON CONSTRAINT server_sign_in_failures_pkey DO UPDATE
      SET failures = excluded.failures, last_failure = excluded.last_failure,
          blocked_until = excluded.blocked_until;
END $$;
ALTER FUNCTION server_count_attempt(text,integer) OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_count_attempt(text,integer) FROM PUBLIC;
