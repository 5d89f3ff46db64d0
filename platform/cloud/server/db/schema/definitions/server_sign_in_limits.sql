-- after 016
-- ---------------------------------------------------------------------------------------------------------
-- Slowing failed sign-ins. Each attempt counts as a failure before the password is checked (the server
-- checks it outside any transaction), and a right password clears the account's count. An account waits
-- after kAccountFailures failures within the window, an address after kAddressFailures (many accounts
-- guessed from one place); each failure past the threshold doubles the wait, up to the longest. The
-- program's own back-off (five failures per e-mail) comes first for its users; these thresholds are the
-- wall for everyone else. A right password takes back only its own attempt from the address's count:
-- knowing one account's password must not buy more guesses at others, and a gym's desktops behind one
-- address sign in as often as they like.
CREATE OR REPLACE FUNCTION public.server_sign_in_limits(OUT account_failures integer, OUT address_failures integer,
                                             OUT win interval, OUT first_wait interval, OUT longest_wait interval)
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$
  SELECT 10, 50, interval '15 minutes', interval '30 seconds', interval '15 minutes' $$;
ALTER FUNCTION server_sign_in_limits() OWNER TO "@db@_account_admin";
REVOKE ALL ON FUNCTION server_sign_in_limits() FROM PUBLIC;
