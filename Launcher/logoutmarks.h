#pragma once

#include <QString>

// Logouts the task database could not store. A logout deletes the user's
// remembered login (CAM_LOGIN); when the file refuses that delete, the row
// would log the user in again by itself at the next start. The logout is
// then noted here instead, outside the task database but beside it: one
// empty file per user, made atomically, in the folder "loggedout" next to
// the database file. The database lies under the installation root, so
// every start of the installation looks there, whoever starts it and
// whatever configuration folder it is given. When that folder cannot take
// the mark either (the database's folder read-only), it goes to the
// configuration folder of the system user who logged out instead: their own
// next starts honour it, other starts of the installation do not see it,
// and the caller tells the user so. Every login without the login page (the
// start-up's automatic login, a restart with automatic login, a quelm://
// link) honours a mark in either place; the user's next login through the
// login page clears both.
//
// Files: <folder of the database>/loggedout/<hash of tenant and user>
// (setFolderForTests replaces the folder), and
// <configuration folder>/quelme/loggedout/<hash of the database's path>/
// <hash of tenant and user>, the configuration folder being
// XDG_CONFIG_HOME's (~/.config). The hashes keep names of any text inside
// the folders and say nothing of who logged out. GUI thread, like the
// session.
class LogoutMarks
{
public:
    explicit LogoutMarks(const QString &databasePath);

    enum class Kept {
        ForEveryStart, // beside the database
        ForThisSystemUser, // only in the configuration folder of whoever logged out
        Nowhere,
    };
    // Notes the logout, beside the database or else in the configuration
    // folder. What went wrong with each place that refused it is put in the
    // user's words (Chinese) in sharedReason and personalReason; the
    // system's words go to the log.
    Kept mark(const QString &tenantId, const QString &userId, QString *sharedReason, QString *personalReason) const;
    // True when a mark is in either place, and whenever it cannot be told
    // that one is not: a folder on the way that cannot be searched, a loop of
    // links, a dangling link, something else at the mark's name. A logout is
    // never undone by a failure to look.
    bool isMarked(const QString &tenantId, const QString &userId) const;
    // Removes the marks of both places (a link or an empty folder at a
    // mark's name as well); true when none is left.
    bool clear(const QString &tenantId, const QString &userId) const;
    // Where the marks of this database are kept for every start.
    QString folder() const { return mFolder; }
    // Where they are kept for the system user running this start; empty
    // when there is no configuration folder.
    QString personalFolder() const { return mPersonalFolder; }

    // Test seam: the folder of the marks; empty restores the default.
    static void setFolderForTests(const QString &folder);

private:
    QString mFolder;
    QString mPersonalFolder;
};
