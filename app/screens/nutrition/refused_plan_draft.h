#pragma once
// A diet or supplement plan that the network's server refused for good after it waited offline is not lost
// to its coach: the list of saves not saved offers to open it again, as the plan editor's draft for its
// player.

namespace torvel::nutrition {

// Lets the list of saves not saved open refused diet and supplement plans as drafts; calling it again
// changes nothing.
void offerRefusedPlansAsDrafts();

}  // namespace torvel::nutrition
