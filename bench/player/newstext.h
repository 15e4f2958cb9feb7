#pragma once

// The speech text of the player's benchmarks: sentences of a news
// programme, put together from a fixed set of phrases.

#include <QString>
#include <QStringList>

namespace PlayerBench {

inline QString speechText(int i)
{
    static const QStringList phrases{
        QStringLiteral("各位观众早上好"), QStringLiteral("欢迎收看今天的早间新闻"),
        QStringLiteral("今天上午市政府召开新闻发布会"), QStringLiteral("介绍了今年城市更新的主要进展"),
        QStringLiteral("记者在现场了解到"), QStringLiteral("多个老旧小区的改造工程已经全面启动"),
        QStringLiteral("居民们纷纷表示生活环境得到了明显改善"), QStringLiteral("接下来请看详细报道"),
        QStringLiteral("受冷空气影响"), QStringLiteral("本周后期全市将迎来明显降温"),
        QStringLiteral("气象部门提醒市民注意添衣保暖"), QStringLiteral("春运期间铁路部门将加开临时列车"),
        QStringLiteral("以满足旅客的出行需求"), QStringLiteral("专家指出"),
        QStringLiteral("科技创新是推动经济高质量发展的关键"), QStringLiteral("我们将继续关注事态的发展"),
    };
    QString text;
    const int count = 2 + i % 3;
    for (int k = 0; k < count; ++k)
        text += phrases.at((i * 7 + k * 3) % phrases.size()) + (k + 1 < count ? QStringLiteral("，") : QStringLiteral("。"));
    return text;
}

} // namespace PlayerBench
