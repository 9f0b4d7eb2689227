#pragma once
// The text of the operations manual: topics, each an item with a note and sub-items.

#include <string>
#include <vector>

struct TManualTopic {
    std::string Caption;
    std::vector<std::string> Paragraphs; // the note, one paragraph each
    std::vector<TManualTopic> Children;
};

const std::vector<TManualTopic>& ManualTopics();
