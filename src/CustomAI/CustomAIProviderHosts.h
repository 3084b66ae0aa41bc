#pragma once

#include <QSet>
#include <QString>

namespace vantro {

// The published API hosts of the providers that have request formats: the only hosts custom
// AI traffic may go to.
class CustomAIProviderHosts {
public:
    CustomAIProviderHosts() = delete;

    // Speech recognition and chat completions.
    static inline const QString alibabaBailian = QStringLiteral("dashscope.aliyuncs.com");
    static inline const QString volcengineSpeech = QStringLiteral("openspeech.bytedance.com");
    static inline const QString volcengineChat = QStringLiteral("ark.cn-beijing.volces.com");
    static inline const QString deepSeek = QStringLiteral("api.deepseek.com");
    static inline const QString kimi = QStringLiteral("api.moonshot.cn");
    static inline const QString glm = QStringLiteral("open.bigmodel.cn");

    static QSet<QString> all()
    {
        return { alibabaBailian, volcengineSpeech, volcengineChat, deepSeek, kimi, glm };
    }
};

} // namespace vantro
