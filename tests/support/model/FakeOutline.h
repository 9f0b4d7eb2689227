#pragma once
// An outline in memory for model tests: nodes with texts and data handles, a selection, update
// and event brackets, and a record of every change made through the port.

#include "OutlinePort.h"

#include <map>
#include <string>
#include <vector>

class TFakeOutline : public TOutline
{
public:
    explicit TFakeOutline(std::string name = "tvOutline") : FName(std::move(name)) {}

    std::string Name() const override { return FName; }
    bool Contains(TNodeHandle node) const override { return FNodes.count(node) != 0; }
    TNodeHandle Parent(TNodeHandle node) const override;
    int ChildCount(TNodeHandle parent) const override;
    TNodeHandle Child(TNodeHandle parent, int index) const override;
    int IndexOf(TNodeHandle node) const override;
    std::string Text(TNodeHandle node) const override;
    void SetText(TNodeHandle node, const std::string& text) override;
    TObjHandle Data(TNodeHandle node) const override;
    void SetData(TNodeHandle node, TObjHandle data) override;
    TNodeHandle Insert(TNodeHandle parent, int index, const std::string& text, TObjHandle data) override;
    void Move(TNodeHandle node, TNodeHandle newParent, int index) override;
    void Delete(TNodeHandle node) override;
    void Clear() override;
    TNodeHandle Selected() const override { return FSelected; }
    void Select(TNodeHandle node) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void SuspendSelectionEvents() override;
    void ResumeSelectionEvents() override;

    // The outline as text, one node a line, indented two blanks a level: "text" or, with data,
    // "text #n" where n is the position of the data handle in `data` (or "?" when absent).
    std::string Dump(const std::vector<TObjHandle>& data = {}) const;
    // The changes made through the port, one line each ("Insert", "Move", "Delete", "Clear",
    // "Select", "BeginUpdate", "EndUpdate", "SuspendSelectionEvents", "ResumeSelectionEvents").
    std::vector<std::string> Calls;
    int UpdateDepth() const { return FUpdateDepth; }
    int SuspendDepth() const { return FSuspendDepth; }

private:
    struct TNode {
        TNodeHandle Parent = 0;
        std::string Text;
        TObjHandle Data = 0;
        std::vector<TNodeHandle> Children;
    };
    const TNode& At(TNodeHandle node) const;
    std::vector<TNodeHandle>& ChildrenOf(TNodeHandle parent);
    const std::vector<TNodeHandle>& ChildrenOf(TNodeHandle parent) const;

    std::string FName;
    std::map<TNodeHandle, TNode> FNodes;
    std::vector<TNodeHandle> FTop;
    TNodeHandle FSelected = 0;
    int FUpdateDepth = 0;
    int FSuspendDepth = 0;
};
