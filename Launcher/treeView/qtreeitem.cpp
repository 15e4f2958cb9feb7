/*
 * Links nodes both ways, with a child list to walk down and a parent pointer to walk up, next to a
 * row of column values. The inserting methods set both links in one step, while removal cuts only
 * the downward one. Child and column lookups check their range first, and clearData and find
 * recurse through the child lists.
 */
#include "qtreeitem.h"

QTreeItem::QTreeItem(const QVector<QVariant> &data, QTreeItem *parent)
    : parentItem(parent)
    , itemData(data)
{
}

QTreeItem::~QTreeItem()
{
    qDeleteAll(childItems);
    childItems.clear();
}

int QTreeItem::getChildCount() const
{
    return childItems.size();
}

int QTreeItem::getColumnCount() const
{
    return itemData.size();
}

int QTreeItem::getRows() const
{
    if (!parentItem)
        return 0;
    // The row is searched for on each call, not stored, so it stays right after siblings are
    // inserted or removed; the cost grows with their number.
    return parentItem->childItems.indexOf(const_cast<QTreeItem *>(this));
}

QTreeItem *QTreeItem::getParent() const
{
    return parentItem;
}

QTreeItem *QTreeItem::getChild(int index) const
{
    if (index < 0 || index >= childItems.size())
        return nullptr;
    return childItems.at(index);
}

QVector<QVariant> QTreeItem::getItemData() const
{
    return itemData;
}

QVariant QTreeItem::data(int column) const
{
    if (column < 0 || column >= itemData.size())
        return QVariant();
    return itemData.at(column);
}

bool QTreeItem::setData(int column, const QVariant &value)
{
    if (column < 0 || column >= itemData.size())
        return false;
    itemData[column] = value;
    return true;
}

void QTreeItem::setUpdateTime(qint64 time)
{
    updateTime = time;
}

qint64 QTreeItem::getUpdateTime() const
{
    return updateTime;
}

void QTreeItem::appendChild(QTreeItem *child)
{
    child->parentItem = this;
    childItems.append(child);
}

void QTreeItem::prependChild(QTreeItem *child)
{
    child->parentItem = this;
    childItems.prepend(child);
}

int QTreeItem::insertionRow(int position) const
{
    if (position <= 0)
        return 0;
    // With isGroupDomain set and 5 children, position 1 gives row 3, while position 4 becomes 6
    // and is cut to 5, an append.
    if (isGroupDomain)
        position += 2;
    return position >= childItems.size() ? childItems.size() : position;
}

void QTreeItem::insertTo(int position, QTreeItem *child)
{
    child->parentItem = this;
    childItems.insert(insertionRow(position), child);
}

bool QTreeItem::removeOne(QTreeItem *child)
{
    return childItems.removeOne(child);
}

void QTreeItem::clearData()
{
    int i = 0;
    while (i < childItems.size()) {
        QTreeItem *child = childItems.at(i);
        // The count is taken before the descent: a child that loses its last leaf in this call
        // stays and goes only in a later one.
        if (child->getChildCount() > 0) {
            child->clearData();
            ++i;
        } else {
            // The next sibling slides into row i, so i must not advance here.
            childItems.removeAt(i);
            delete child;
        }
    }
}

QTreeItem *QTreeItem::find(const QString &id, const QString &name) const
{
    for (QTreeItem *child : childItems) {
        if (child->getChildCount() > 0) {
            if (QTreeItem *hit = child->find(id, name))
                return hit;
        }
        // Both tests run on one child before the next is looked at, so an earlier sibling's name
        // match wins over a later sibling's id match.
        if (!id.isEmpty() && child->data(2) == QVariant(id))
            return child;
        if (!name.isEmpty() && child->data(1) == QVariant(name))
            return child;
    }
    return nullptr;
}
