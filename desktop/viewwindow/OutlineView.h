#pragma once
// The outline of a view window: a tree view over a TOutlineModel that implements the outline port.
// The model's code and UtlTV work on it through the port; the window connects its handlers of
// the selection to the two signals below.
//
// The selected node is the view's current index. Every change of it - by the person, by Select,
// or because Delete or Clear took the selected node away - is announced by SelectionChanging
// (before: the old node still selected and still in the tree) and SelectionChanged (after),
// unless selection events are suspended. Between BeginUpdate and EndUpdate the view is not drawn.
// A bracket that changes much of the tree turns into a reset of the model (the view shows no rows
// until the bracket ends), and the outermost EndUpdate brings back the expanded nodes, the
// selection and the selected node in sight.
// User-interface thread only.

#include "viewwindow/OutlineModel.h"
#include "OutlinePort.h"

#include <QTreeView>

#include <string>
#include <vector>

class TOutlineView : public QTreeView, public TOutline
{
    Q_OBJECT

public:
    // The object name is "tvOutline".
    explicit TOutlineView(QWidget* parent = nullptr);
    ~TOutlineView() override;

    TOutlineModel& Model() { return *FModel; }
    const TOutlineModel& Model() const { return *FModel; }

    // --- the outline port ------------------------------------------------------------------------
    // The widget's object name.
    std::string Name() const override;
    bool Contains(TNodeHandle node) const override { return FModel->Contains(node); }
    TNodeHandle Parent(TNodeHandle node) const override { return FModel->Parent(node); }
    int ChildCount(TNodeHandle parent) const override { return FModel->ChildCount(parent); }
    TNodeHandle Child(TNodeHandle parent, int index) const override { return FModel->Child(parent, index); }
    int IndexOf(TNodeHandle node) const override { return FModel->IndexOf(node); }
    std::string Text(TNodeHandle node) const override { return FModel->Text(node); }
    void SetText(TNodeHandle node, const std::string& text) override;
    TObjHandle Data(TNodeHandle node) const override { return FModel->Data(node); }
    void SetData(TNodeHandle node, TObjHandle dataHandle) override { FModel->SetData(node, dataHandle); }
    TNodeHandle Insert(TNodeHandle parent, int index, const std::string& text,
                       TObjHandle dataHandle) override;
    void Move(TNodeHandle node, TNodeHandle newParent, int index) override;
    void Delete(TNodeHandle node) override;
    void Clear() override;
    TNodeHandle Selected() const override { return FSelected; }
    void Select(TNodeHandle node) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void SuspendSelectionEvents() override;
    void ResumeSelectionEvents() override;
    bool NodesOfData(TObjHandle dataHandle, std::vector<TNodeHandle>& nodes) const override;

    // --- for the window --------------------------------------------------------------------------
    // The node on the row at the point of the viewport; 0 over empty space.
    TNodeHandle NodeAt(const QPoint& point) const;
    // The part of the node's row that shows its text, in viewport coordinates; empty when the
    // row is not laid out (a node under a collapsed parent, or 0).
    QRect LabelRect(TNodeHandle node) const;
    int UpdateDepth() const { return FUpdateDepth; }
    int SuspendDepth() const { return FSuspendDepth; }

signals:
    // The selection is about to move from the current node to the next (0: none).
    void SelectionChanging(TNodeHandle current, TNodeHandle next);
    // The selection moved from the previous node to the current one (0: none).
    void SelectionChanged(TNodeHandle previous, TNodeHandle current);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    class TSelectionModel;
    friend class TSelectionModel;

    // The selection model's current index is about to become the index (not one of our own
    // changes): the announcement before the person's move. Returns the index to move to.
    QModelIndex CurrentAboutToChange(const QModelIndex& index);
    // Before a change of the tree inside an update bracket: a bracket whose changes grow many,
    // or that clears the tree, turns into one reset of the model.
    void PrepareChange(bool clearing);
    // The view's current index := the selected node (without announcements).
    void SyncCurrent();
    void Announce(bool before, TNodeHandle from, TNodeHandle to);

    TOutlineModel* FModel;
    TNodeHandle FSelected = 0;
    int FUpdateDepth = 0;
    int FSuspendDepth = 0;
    // Row changes sent in the current update bracket; past a few, the bracket resets instead.
    int FBracketChanges = 0;
    // The expanded nodes kept over a reset of the model.
    std::vector<TNodeHandle> FExpandedKept;
    // Set while the outline itself changes the tree or the current index: what the view and its
    // selection model report meanwhile is not the person's doing.
    int FOwnChange = 0;
};
