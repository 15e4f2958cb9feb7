#pragma once

#include <QString>

// Logouts the task database could not store. A logout deletes the user's
// remembered login (CAM_LOGIN); when the file refuses that delete, the row
// would log the user in again by itself at the next start. The logout is
// then noted here instead, outside the task database but beside it: one
// empty file per user, made atomically, in the folder "loggedout" next to
// the database file. The database lies under the installation root, so
// every start of the installation looks there, whoever starts it and
// whatever configuration folder it is given. Every login without the login
// page (the start-up's automatic login, a restart with automatic login, a
// quelm:// link) honours the mark; the user's next login through the login
// page clears it.
//
// Files: <folder of the database>/loggedout/<hash of tenant and user>
// (setFolderForTests replaces the folder). The hash keeps names of any text
// inside the folder and says nothing of who logged out. GUI thread, like the
// session.
class LogoutMarks
{
public:
    explicit LogoutMarks(const QString &databasePath);

    // Notes the logout; false when the mark could not be made, with what
    // went wrong in the user's words (Chinese) in userReason; the system's
    // words go to the log.
    bool mark(const QString &tenantId, const QString &userId, QString *userReason) const;
    // True when the mark is there, and whenever it cannot be told that it
    // is not: a folder on the way that cannot be searched, a loop of links,
    // a dangling link, something else at the mark's name. A logout is never
    // undone by a failure to look.
    bool isMarked(const QString &tenantId, const QString &userId) const;
    // Removes the mark (a link or an empty folder at its name as well); true
    // when none is left.
    bool clear(const QString &tenantId, const QString &userId) const;
    // Where the marks of this database are kept.
    QString folder() const { return mFolder; }

    // Test seam: the folder of the marks; empty restores the default.
    static void setFolderForTests(const QString &folder);

private:
    QString markPath(const QString &tenantId, const QString &userId) const;
    QString mFolder;
};
