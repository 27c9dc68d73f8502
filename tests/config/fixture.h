// Shared helpers of the configuration tests: a temporary tree, brelo.ini
// texts built from a small valid one, expected records and hex dumps.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/tuxanw64.h"
#include "tests/common/test_directory.h"

namespace configtest {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed at the end.
using TempTree = tuxantest::TestDirectory;

// A small valid brelo.ini: one channel, one PAD, one LAD with one alias.
inline const std::string kMinimalIni = "[DIR]\r\n"
                                       "DirEXE=C:\\Brelo\\bin\r\n"
                                       "[CONFIG]\r\n"
                                       "NbCanaux=1\r\n"
                                       "NbRetryNP=7\r\n"
                                       "TempoRetryNP=300\r\n"
                                       "[Canal1]\r\n"
                                       "Tcanal=3\r\n"
                                       "Index=1\r\n"
                                       "Protocole=4\r\n"
                                       "Tconnexion=2\r\n"
                                       "NbPAD=1\r\n"
                                       "[Protocole4]\r\n"
                                       "NomLib=brlx25.dll\r\n"
                                       "[Canal1.PAD1]\r\n"
                                       "PAD=5\r\n"
                                       "NbLAD=1\r\n"
                                       "[Canal1.PAD1.LAD1]\r\n"
                                       "LAD=6\r\n"
                                       "NomLAD=AUTOM01\r\n"
                                       "NbAlias=1\r\n"
                                       "NomAlias1=PRESSE1\r\n";

// `text` with the line that starts with `line` replaced (an empty
// `replacement` removes the line). The line must be there.
inline std::string replaceLine(std::string text, std::string_view line, std::string_view replacement)
{
    size_t at = text.find(std::string(line));
    while (at != std::string::npos && at != 0 && text[at - 1] != '\n')
        at = text.find(std::string(line), at + 1);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no line " << line;
        return text;
    }
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string with = replacement.empty() ? std::string() : std::string(replacement) + "\r\n";
    return text.replace(at, end - at, with);
}

// Copies at most size - 1 bytes of `text`; the rest stays as it is (zero).
inline void put(char *field, size_t size, const char *text) { memcpy(field, text, strnlen(text, size - 1)); }

inline ResourceRecord resource(const char *name, const char *resourceName, uint16_t lad, uint16_t pad,
                               const char *index, uint8_t type, uint16_t connection, uint16_t protocol)
{
    ResourceRecord record;
    memset(&record, 0, sizeof record);
    put(record.name, sizeof record.name, name);
    put(record.resourceName, sizeof record.resourceName, resourceName);
    record.lad = lad;
    record.pad = pad;
    put(record.channelIndex, sizeof record.channelIndex, index);
    record.channelType = type;
    record.connectionType = connection;
    record.protocol = protocol;
    return record;
}

inline ProtocolRecord protocol(uint16_t number, const char *library)
{
    ProtocolRecord record;
    memset(&record, 0, sizeof record);
    record.number = number;
    put(record.library, sizeof record.library, library);
    return record;
}

inline std::string hex(const void *data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

template <typename Record> std::string hex(const Record &record) { return hex(&record, sizeof record); }

// A configuration of `channels` channels, channel i using protocol
// protocols[i - 1], each with `ladsPerChannel` LADs (numbered from 0 across
// the file, so every name is new) and `aliases` aliases per LAD.
inline std::string generatedIni(const std::vector<int> &protocols, int ladsPerChannel, int aliases)
{
    std::string text = "[CONFIG]\r\nNbCanaux=" + std::to_string(protocols.size()) + "\r\n";
    int serial = 0;
    for (size_t c = 0; c < protocols.size(); ++c) {
        std::string channel = "Canal" + std::to_string(c + 1);
        text += "[" + channel + "]\r\nTcanal=1\r\nIndex=" + std::to_string(c + 1) +
                "\r\nProtocole=" + std::to_string(protocols[c]) + "\r\nNbPAD=1\r\n";
        text +=
            "[Protocole" + std::to_string(protocols[c]) + "]\r\nNomLib=lib" + std::to_string(protocols[c]) + ".dll\r\n";
        text += "[" + channel + ".PAD1]\r\nPAD=1\r\nNbLAD=" + std::to_string(ladsPerChannel) + "\r\n";
        for (int l = 1; l <= ladsPerChannel; ++l, ++serial) {
            text += "[" + channel + ".PAD1.LAD" + std::to_string(l) + "]\r\nLAD=" + std::to_string(serial % 256) +
                    "\r\nNomLAD=R" + std::to_string(serial) + "\r\nNbAlias=" + std::to_string(aliases) + "\r\n";
            for (int a = 1; a <= aliases; ++a)
                text +=
                    "NomAlias" + std::to_string(a) + "=A" + std::to_string(serial) + "_" + std::to_string(a) + "\r\n";
        }
    }
    return text;
}

} // namespace configtest
