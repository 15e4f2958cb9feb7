#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

// One node of a folder tree: a folder or a fixed space. Both folder-tree
// models build their trees of these nodes; the node knows nothing of the
// server, of item models or of QML.
//
// Columns of a folder node: 0 selected (always false), 1 name, 2 folder id,
// 3 domain type, 4 has children, 5 domain id. A model's root carries three
// (false, "root", "root").
//
// A node owns its children and destroys them with itself. Destroying a node
// does not take it out of its parent: whoever destroys one first removes it
// with removeOne. Every insertion sets the child's parent to the receiver.
class QTreeItem
{
public:
    QTreeItem(const QVector<QVariant> &data, QTreeItem *parent);
    ~QTreeItem();
    QTreeItem(const QTreeItem &) = delete;
    QTreeItem &operator=(const QTreeItem &) = delete;

    int getChildCount() const;
    int getColumnCount() const;
    // Position in the parent's children: 0 without a parent, -1 when the
    // parent does not hold this node.
    int getRows() const;
    QTreeItem *getParent() const;
    // Null when index is out of range.
    QTreeItem *getChild(int index) const;
    QVector<QVariant> getItemData() const;
    // Invalid for a column out of range.
    QVariant data(int column) const;
    // False, storing nothing, for a column out of range.
    bool setData(int column, const QVariant &value);
    void setUpdateTime(qint64 time);
    qint64 getUpdateTime() const;

    void appendChild(QTreeItem *child);
    void prependChild(QTreeItem *child);
    // A position at or below 0 inserts first. Otherwise inserts at position,
    // or at position + 2 under a project (isGroupDomain), whose first two rows
    // are kept for its group shares; at or past the end it appends.
    void insertTo(int position, QTreeItem *child);
    // Takes the first occurrence out of the children; neither destroys it nor
    // clears its parent.
    bool removeOne(QTreeItem *child);
    // Destroys every node below that has no children of its own when it is
    // examined; nodes with children stay, without their leaves.
    void clearData();
    // Depth-first below this node (never the node itself): a child's subtree
    // is searched before the child; a non-empty id is matched on column 2, a
    // non-empty name on column 1.
    QTreeItem *find(const QString &id, const QString &name) const;

    // The landing row of insertTo(position, ...) on this node as it stands.
    int insertionRow(int position) const;

    bool isGroupDomain = false;
    bool isOpened = false;

private:
    QTreeItem *parentItem;
    QList<QTreeItem *> childItems;
    QVector<QVariant> itemData;
    qint64 updateTime = 0;
};
