#pragma once

#include <QByteArray>
#include <QStringList>

// The member names of a JSON object in the order of its text. Qt's JSON
// object sorts its keys, so an order that the server gives by position (the
// hits of a picture or face search) can only be read from the text.
//
// True when utf8 is one JSON object; its own member names (not those of
// nested values) then go to *names in document order, each once: a name
// written more than once stands where it was last written, as Qt's JSON
// object keeps the last of its values.
// False, with *names untouched, for anything else: not JSON, another root
// value, text after the root, or values nested deeper than Qt's JSON reader
// accepts. Pure; any thread.
bool memberNamesInOrder(const QByteArray &utf8, QStringList *names);
