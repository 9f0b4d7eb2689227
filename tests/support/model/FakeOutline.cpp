/*
 * Keeps an outline in memory: nodes live in a map keyed by handle, each listing its child handles,
 * and FTop lists the top-level ones, with handle 0 standing for the root and for no node. Lookups
 * of an unknown handle throw through At, and each change, selection and bracket call is appended
 * to Calls so tests can check the sequence.
 */
#include "FakeOutline.h"

#include <algorithm>
#include <stdexcept>

const TFakeOutline::TNode& TFakeOutline::At(TNodeHandle node) const
{
    const auto found = FNodes.find(node);
    if (found == FNodes.end())
        throw std::logic_error("node " + std::to_string(node) + " is not in the outline");
    return found->second;
}

std::vector<TNodeHandle>& TFakeOutline::ChildrenOf(TNodeHandle parent)
{
    // Handle 0 gives the top-level list; the const_cast only strips the const that At adds, as
    // FNodes is not const in this overload.
    return parent == 0 ? FTop : const_cast<TNode&>(At(parent)).Children;
}

const std::vector<TNodeHandle>& TFakeOutline::ChildrenOf(TNodeHandle parent) const
{
    return parent == 0 ? FTop : At(parent).Children;
}

TNodeHandle TFakeOutline::Parent(TNodeHandle node) const
{
    return At(node).Parent;
}

int TFakeOutline::ChildCount(TNodeHandle parent) const
{
    return static_cast<int>(ChildrenOf(parent).size());
}

TNodeHandle TFakeOutline::Child(TNodeHandle parent, int index) const
{
    const auto& children = ChildrenOf(parent);
    // Out-of-range indexes give 0, meaning no node, instead of throwing.
    return index >= 0 && static_cast<size_t>(index) < children.size() ? children[static_cast<size_t>(index)]
                                                                      : 0;
}

int TFakeOutline::IndexOf(TNodeHandle node) const
{
    const auto& siblings = ChildrenOf(At(node).Parent);
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
}

std::string TFakeOutline::Text(TNodeHandle node) const
{
    return At(node).Text;
}

void TFakeOutline::SetText(TNodeHandle node, const std::string& text)
{
    const_cast<TNode&>(At(node)).Text = text;
}

TObjHandle TFakeOutline::Data(TNodeHandle node) const
{
    return At(node).Data;
}

void TFakeOutline::SetData(TNodeHandle node, TObjHandle data)
{
    const_cast<TNode&>(At(node)).Data = data;
}

TNodeHandle TFakeOutline::Insert(TNodeHandle parent, int index, const std::string& text, TObjHandle data)
{
    auto& children = ChildrenOf(parent);
    const TNodeHandle node = NewHandle();
    FNodes[node] = TNode{parent, text, data, {}};
    // A negative or too large index appends: with 3 children, index 7 becomes 3.
    if (index < 0 || static_cast<size_t>(index) > children.size())
        index = static_cast<int>(children.size());
    children.insert(children.begin() + index, node);
    Calls.push_back("Insert " + text);
    return node;
}

void TFakeOutline::Move(TNodeHandle node, TNodeHandle newParent, int index)
{
    // Walks up from the new parent; meeting the node itself would make a cycle.
    for (TNodeHandle p = newParent; p != 0; p = Parent(p))
        if (p == node)
            throw std::logic_error("a node cannot move into its own sub-tree");
    auto& old = ChildrenOf(Parent(node));
    old.erase(std::find(old.begin(), old.end(), node));
    // The index is taken after the node has left its old list, so within one parent it counts the
    // remaining siblings.
    auto& children = ChildrenOf(newParent);
    if (index < 0 || static_cast<size_t>(index) > children.size())
        index = static_cast<int>(children.size());
    children.insert(children.begin() + index, node);
    FNodes[node].Parent = newParent;
    Calls.push_back("Move " + Text(node));
}

void TFakeOutline::Delete(TNodeHandle node)
{
    // Recorded first, as the text is gone once the node is erased.
    Calls.push_back("Delete " + Text(node));
    auto& siblings = ChildrenOf(Parent(node));
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    // Erases the whole sub-tree with an explicit stack, reading each node's children before the
    // node is removed and clearing the selection if it lay inside.
    std::vector<TNodeHandle> doomed{node};
    while (!doomed.empty()) {
        const TNodeHandle n = doomed.back();
        doomed.pop_back();
        const auto& children = At(n).Children;
        doomed.insert(doomed.end(), children.begin(), children.end());
        if (FSelected == n)
            FSelected = 0;
        FNodes.erase(n);
    }
}

void TFakeOutline::Clear()
{
    Calls.push_back("Clear");
    FNodes.clear();
    FTop.clear();
    FSelected = 0;
}

void TFakeOutline::Select(TNodeHandle node)
{
    // Only checks that the handle exists; 0 clears the selection.
    if (node != 0)
        At(node);
    FSelected = node;
    Calls.push_back("Select " + (node ? Text(node) : std::string("none")));
}

void TFakeOutline::BeginUpdate()
{
    // Depths are only counted, not checked for balance; tests read them through UpdateDepth and
    // SuspendDepth.
    ++FUpdateDepth;
    Calls.push_back("BeginUpdate");
}

void TFakeOutline::EndUpdate()
{
    --FUpdateDepth;
    Calls.push_back("EndUpdate");
}

void TFakeOutline::SuspendSelectionEvents()
{
    ++FSuspendDepth;
    Calls.push_back("SuspendSelectionEvents");
}

void TFakeOutline::ResumeSelectionEvents()
{
    --FSuspendDepth;
    Calls.push_back("ResumeSelectionEvents");
}

std::string TFakeOutline::Dump(const std::vector<TObjHandle>& data) const
{
    std::string out;
    std::vector<std::pair<TNodeHandle, int>> stack;
    // Pushing in reverse makes the stack pop nodes in outline order, parents before their
    // children.
    for (auto top = FTop.rbegin(); top != FTop.rend(); ++top)
        stack.emplace_back(*top, 0);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        const TNode& n = At(node);
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + n.Text;
        if (n.Data != 0 && !data.empty()) {
            const auto at = std::find(data.begin(), data.end(), n.Data);
            out += at == data.end() ? " #?" : " #" + std::to_string(at - data.begin());
        }
        out += "\n";
        for (auto child = n.Children.rbegin(); child != n.Children.rend(); ++child)
            stack.emplace_back(*child, depth + 1);
    }
    return out;
}
