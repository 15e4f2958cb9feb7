#pragma once

#include <QString>

// Logouts the task database could not store. A logout deletes the user's
// remembered login (CAM_LOGIN); when the file refuses that delete, the row
// would log the user in again by itself at the next start. The logout is
// then noted here instead, outside the task database, in the user's own
// configuration folder: one empty file per user and task database, made
// atomically. Every login without the login page (the start-up's automatic
// login, a restart with automatic login, a quelm:// link) honours the mark;
// the user's next login through the login page clears it.
//
// Files: <folder>/<hash of the database path>/<hash of tenant and user>,
// where folder is the generic configuration location's "quelme/loggedout"
// (setFolderForTests replaces it). Hashes keep names of any text inside the
// folder and say nothing of who logged out. GUI thread, like the session.
class LogoutMarks
{
public:
    explicit LogoutMarks(const QString &databasePath);

    // Notes the logout; false, with the system's words in error, when the
    // mark could not be made.
    bool mark(const QString &tenantId, const QString &userId, QString *error) const;
    bool isMarked(const QString &tenantId, const QString &userId) const;
    // Removes the mark; true when none is left.
    bool clear(const QString &tenantId, const QString &userId) const;
    // Where the marks of this database are kept.
    QString folder() const { return mFolder; }

    // Test seam: the folder of all marks; empty restores the default.
    static void setFolderForTests(const QString &folder);

private:
    QString markPath(const QString &tenantId, const QString &userId) const;
    QString mFolder;
};
