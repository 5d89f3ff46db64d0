#pragma once
// A session the network's server no longer knows (he signed out on another computer, his password was
// changed there, or the operator ended it): the home he is on signs him out here and opens the sign-in page,
// which tells him why. What waits in his offline copy stays on this computer and goes out once he signs in
// here again.

namespace torvel {

namespace kit {
class OfflineSign;
}

// Follows the home's sign: when its store says the session ended, asks the server about the session signed in
// now until it answers. Gone: signs out and opens the sign-in page over every route of the sign's navigator.
// Known after all, the store speaks to the server again by itself and the sign clears. No answer (the server
// out of reach or busy): the user stays where he is, told nothing more, and is asked about again after a
// pause that grows up to half a minute.
void leaveWhenSessionEnds(kit::OfflineSign* sign);

}  // namespace torvel
