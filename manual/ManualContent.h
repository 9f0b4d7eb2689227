#pragma once
// The text of the operations manual: topics, each an item with a note and sub-items. The manual
// describes the configuration it ships with; where a command exists only in the other, it says so.

#include <string>
#include <vector>

struct TManualTopic {
    std::string Caption;
    std::vector<std::string> Paragraphs; // the note, one paragraph each
    std::vector<TManualTopic> Children;
};

// The build's switches of the program the manual goes with.
struct TManualConfiguration {
    bool SingleProject = true;
    bool PrivateBuild = false;
};

std::vector<TManualTopic> ManualTopics(const TManualConfiguration& configuration);
