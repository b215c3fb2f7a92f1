#include "audio/AudioTables.h"

namespace AudioTables {

const QString subtitleCreditHandle = QStringLiteral("CastingWords");
const QString subtitleDomain = QStringLiteral("amara.org");

const QStringList& productMishearings()
{
    static const QStringList heard{
        QStringLiteral("Pelix"),   QStringLiteral("Pellex"),  QStringLiteral("Pelex"),   QStringLiteral("Pellicks"),
        QStringLiteral("Pelicks"), QStringLiteral("Pellics"), QStringLiteral("Pelics"),  QStringLiteral("Pelliks"),
        QStringLiteral("Peliks"),  QStringLiteral("Pellax"),  QStringLiteral("Pelax"),   QStringLiteral("Pellux"),
        QStringLiteral("Pallix"),  QStringLiteral("Palix"),   QStringLiteral("Pell X"),  QStringLiteral("Pel X"),
        QStringLiteral("Pell Icks"),
    };
    return heard;
}

const std::vector<ModelStore::Model>& models()
{
    // Sizes and SHA-256 digests of the files as whisper.cpp's public model
    // repository serves them. Quick may also ship among the resources, where
    // it is looked for first; otherwise it downloads like the others. The
    // texts are the catalogue's own, with "this computer" wherever the
    // original names the Mac.
    static const std::vector<ModelStore::Model> catalogue{
        {QStringLiteral("quick"), QStringLiteral("Quick"),
         QStringLiteral("Built in. Works instantly, and keeps working if anything else is missing."), std::nullopt,
         QStringLiteral("ggml-tiny.en.bin"), 77'704'715,
         QStringLiteral("921e4cf8686fdd993dcd081a5da5b6c365bfde1162e72b08d75ac75289920b1f"), true},
        {QStringLiteral("clear"), QStringLiteral("Clear"),
         QStringLiteral("The everyday setting. Accurate enough for most writing."), std::nullopt,
         QStringLiteral("ggml-small.en.bin"), 487'614'201,
         QStringLiteral("c6138d6d58ecc8322097e0f987c32f1be8bb0a18532a3f88f734d1bbf9c41e5d"), false},
        {QStringLiteral("sharp"), QStringLiteral("Sharp"),
         QStringLiteral("Handles accents, names and technical words that Clear guesses at."),
         QStringLiteral("Best for most people"), QStringLiteral("ggml-large-v3-turbo.bin"), 1'624'555'275,
         QStringLiteral("1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69"), false},
        {QStringLiteral("precise"), QStringLiteral("Precise"),
         QStringLiteral("The most accurate there is, and the slowest. Only worth it on a fast computer."),
         std::nullopt, QStringLiteral("ggml-large-v3.bin"), 3'095'033'483,
         QStringLiteral("64d182b440b98d5203c4f9bd541544d84c605196c4f7b845dfa11fb23594d1e2"), false},
    };
    return catalogue;
}

} // namespace AudioTables
