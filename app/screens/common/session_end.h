#pragma once
// A session the network's server no longer knows (he signed out on another computer, his password was
// changed there, or the operator ended it): the home he is on signs him out here and opens the sign-in page,
// which tells him why. What waits in his offline copy stays on this computer and goes out once he signs in
// here again.

namespace torvel {

namespace kit {
class OfflineSign;
}

// Follows the home's sign: when its store says the session ended and the server does not know the session
// signed in now, signs out and opens the sign-in page over every route of the sign's navigator.
void leaveWhenSessionEnds(kit::OfflineSign* sign);

}  // namespace torvel
