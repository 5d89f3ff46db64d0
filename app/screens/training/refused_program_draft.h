#pragma once
// A program that the network's server refused for good after it waited offline is not lost to its coach:
// the list of saves not saved offers to open it again, and it opens as the builder's draft for its player.

namespace torvel::training {

// Lets the list of saves not saved open refused programs as drafts; calling it again changes nothing.
void offerRefusedProgramsAsDrafts();

}  // namespace torvel::training
