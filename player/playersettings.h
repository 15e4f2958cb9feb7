#pragma once

#include <QString>
#include <QtGlobal>

// The player's process-wide settings. The start parameter writes them at
// start-up and again for every parameter a second start forwards; the theme
// datagram and the privilege list write their own few. Everything runs on the
// GUI thread, apart from the log handler, which only reads logRecordFilePath
// after start-up has set it.
namespace launcher {

extern QString hostAddres;
extern QString tenantId;
extern QString userId;
extern QString userName;
extern QString resourceId;
extern int initPostionX;
extern int initPostionY;
extern int width;
extern int height;
extern qint64 inpoint;
extern qint64 outpoint;
extern int isProductLib;
extern int theme;
extern QString logRecordFilePath;
extern bool downloadPower;
extern bool resourcesBasicOperation;
extern bool resourceAdmin;
extern bool resourcesOperater;
extern bool resourcesOperaternorPlus;

// Reads one start parameter ("key=value" items joined by "&", without the
// leading "?") into the settings above. Each item is taken for the key it
// starts with, exactly as written; the value behind the first "=" is
// percent-decoded, so a value may carry "&", "?", "=" or "%" when the client
// encodes them. Items with an unknown key or without "=" are skipped. A key
// the parameter lacks keeps its earlier value, except the in and out points,
// which every parse resets to 0. Numbers that are not whole decimal numbers
// of their width read as 0.
void parseParam(const QString &param);

// Returns every setting above to its value at process start. Only tests
// need this; the program never resets its settings.
void resetSettings();

} // namespace launcher
