// ResModel's keyword search and export files: thin calls into the pure
// functions of keywordmarks and metadataexport.
#include "keywordmarks.h"
#include "metadataexport.h"
#include "resmodel.h"

QJsonObject ResModel::markVoiceContentByKeyword(QString keyword, QJsonArray voiceArray)
{
    // The flag is all that sets this search apart from the on-screen-text one: false here, true
    // there, with one shared marking routine.
    return launcher::markKeyword(keyword, voiceArray, false);
}

QJsonObject ResModel::markOcrContentByKeyword(QString keyword, QJsonArray ocrArray)
{
    return launcher::markKeyword(keyword, ocrArray, true);
}

int ResModel::findCurIndexByCurNum(int curNum, QJsonArray voiceInfoModelList)
{
    return launcher::entryHoldingMatch(curNum, voiceInfoModelList);
}

// Nothing is kept from an earlier marking call, so the keyword has to come in again with the match
// number.
QString ResModel::hightLightCurVoiceContentByCurNum(int curNum, QString keyword, QJsonObject contentJson)
{
    return launcher::highlightMatch(curNum, keyword, contentJson);
}

bool ResModel::exportOcrInfoToDestop(QJsonArray jsonArray)
{
    // Alone among the four exports this reads model state, as it stands at the call: type,
    // standardRate and standardScale start as -1, 25 and 1.
    return launcher::writeExportFile(QStringLiteral("OCRContent.txt"),
                                     launcher::ocrExportText(jsonArray, type, standardRate, standardScale));
}

bool ResModel::exportVoiceContentToSrt(QJsonArray jsonArray)
{
    return launcher::writeExportFile(QStringLiteral("voiceContent.srt"), launcher::srtExportText(jsonArray));
}

bool ResModel::exportContentWithTimeCodeToDestop(QString fileName, QJsonArray jsonArray)
{
    // The caller's file name goes on unchanged; no extension is added here.
    return launcher::writeExportFile(fileName, launcher::timeCodeExportText(jsonArray));
}

bool ResModel::exportContentToDestop(QString fileName, QJsonArray jsonArray)
{
    return launcher::writeExportFile(fileName, launcher::plainExportText(jsonArray));
}
