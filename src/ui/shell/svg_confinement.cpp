/*
 * Rewrites SVG text so that the pictures and style sheets it names travel inside it.
 * confine_svg_references() inflates the data if needed, searches it for words that hint at a
 * reference and, on a hit, lets a Confiner copy the XML token by token. Picture references go
 * through image_reference() and stylesheet instructions through style_sheet(); both load files
 * through confined_file(). An SVG found inside is rewritten by a nested Confiner, and the whole
 * chain shares one byte budget and one list of dropped references.
 */
#include "ui/shell/svg_confinement.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/file_bytes.h"
#include "formats/svg/svg_reader.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

// SVG pictures inside SVG pictures are made safe this deep; deeper ones are left out.
constexpr int kMaxNesting = 8;
constexpr qsizetype kNotedReferences = 10;

bool is_gzip(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

std::span<const std::uint8_t> bytes_of(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// Namespace processing is off in the reader, so prefixes arrive as part of the name: "svg:image"
// gives "image" and "xlink:href" gives "href".
QStringView local_name(QStringView qualified) {
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// The elements whose reference the renderer may read as a picture file.
bool names_a_picture(QStringView qualified) {
    const QStringView name = local_name(qualified);
    return name == QLatin1String("image") || name == QLatin1String("feImage");
}

// Whether an embedded picture, read as the renderer reads one (by its content alone), is an SVG picture.
bool picture_is_svg(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reads_as_svg(reader);
}

// The renderer's rule for an embedded picture: a reference that starts with
// "data" is never a file, and its bytes follow the last "base64,".
bool is_data_reference(const QString& reference) { return reference.startsWith(QLatin1String("data")); }

// Handles one SVG document. The budget and the list belong to the caller and must outlive it; the
// depth is 0 for the outermost document and grows by one for each SVG inside another.
class Confiner {
public:
    Confiner(QString root, std::uint64_t& budget, QStringList& left_out, int depth)
        : root_(std::move(root)), budget_(budget), left_out_(left_out), depth_(depth) {}

    // The XML text with its references replaced; `base` is the folder that relative references start from.
    QByteArray rewrite(const QByteArray& text, const QString& base) {
        QXmlStreamReader reader(text);
        // Names and namespace declarations are copied as written.
        reader.setNamespaceProcessing(false);
        QByteArray out;
        QXmlStreamWriter writer(&out);
        bool root_started = false;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            // Leaves without closing the open elements, so the output stays as incomplete as the
            // input.
            if (reader.hasError()) {
                break;
            }
            if (token == QXmlStreamReader::ProcessingInstruction &&
                reader.processingInstructionTarget() == QLatin1String("xml-stylesheet")) {
                style_sheet(reader.processingInstructionData().toString(), base, writer, root_started);
                continue;
            }
            if (token == QXmlStreamReader::StartDocument) {
                // The writer produces UTF-8 whatever encoding the input declared, so a fresh
                // declaration is written instead of the old one.
                writer.writeStartDocument();
                continue;
            }
            if (token == QXmlStreamReader::StartElement && names_a_picture(reader.qualifiedName())) {
                writer.writeStartElement(reader.qualifiedName().toString());
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    if (local_name(attribute.qualifiedName()) != QLatin1String("href")) {
                        writer.writeAttribute(attribute);
                        continue;
                    }
                    // Without a value only the attribute disappears; the element and its other
                    // attributes stay.
                    if (const std::optional<QString> kept = image_reference(attribute.value().toString(), base)) {
                        writer.writeAttribute(attribute.qualifiedName().toString(), *kept);
                    }
                }
            } else {
                writer.writeCurrentToken(reader);
            }
            // Style sheets named before the root element wait until its start tag is out, because
            // a style element in front of the root would be a second root. They are written in the
            // order of their instructions.
            if (token == QXmlStreamReader::StartElement && !root_started) {
                root_started = true;
                for (const QString& css : pending_styles_) {
                    write_style(writer, css);
                }
                pending_styles_.clear();
            }
        }
        return out;
    }

    // Picture bytes as the renderer may take them: an SVG picture made safe
    // in turn; none when that is too deep or cannot be read.
    std::optional<QByteArray> picture(QByteArray bytes, const QString& base) {
        if (!picture_is_svg(bytes)) {
            return bytes;
        }
        // The outermost document has depth 0, so SVGs at depths 1 to 8 are rewritten and one found
        // at depth 8 is refused.
        if (depth_ + 1 > kMaxNesting) {
            return std::nullopt;
        }
        // A failed inflation costs only this picture, whereas the same failure in the outermost
        // data reaches the caller of confine_svg_references().
        try {
            if (is_gzip(bytes_of(bytes))) {
                const std::vector<std::uint8_t> inflated = svg::inflate_svgz_data(bytes_of(bytes));
                bytes = QByteArray(reinterpret_cast<const char*>(inflated.data()), static_cast<qsizetype>(inflated.size()));
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
        // Gets its own pending styles but the same budget and list, so nesting does not buy more
        // bytes to read.
        Confiner nested(root_, budget_, left_out_, depth_ + 1);
        return nested.rewrite(bytes, base);
    }

private:
    void leave_out(const QString& reference) {
        if (!left_out_.contains(reference)) {
            left_out_.append(reference);
        }
    }

    // The canonical path of a regular file that the reference names in the
    // root folder or below it, read within the budget; none otherwise.
    std::optional<std::pair<QString, QByteArray>> confined_file(const QString& reference, const QString& base) {
        // With an empty root the prefix compared below would be just "/", which every absolute
        // path starts with.
        if (root_.isEmpty() || reference.isEmpty()) {
            return std::nullopt;
        }
        QString path;
        const QUrl url(reference);
        // A file URL may be absolute, as the folder check below still decides about it. Other
        // schemes such as http, and plain paths starting with "/", are refused outright.
        if (url.scheme() == QLatin1String("file")) {
            path = url.toLocalFile();
            if (QFileInfo(path).isRelative()) {
                path = QDir(base).filePath(path);
            }
        } else if (!url.scheme().isEmpty() || reference.startsWith(QLatin1Char('/'))) {
            return std::nullopt;
        } else {
            path = QDir(base).filePath(reference);
        }
        // The canonical path has links and ".." resolved and is empty for a missing file, so a
        // link in the folder that points elsewhere is judged by its target. The added slash keeps
        // "/a/pics2/x.png" from passing for the root "/a/pics".
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty() || !canonical.startsWith(root_ + QLatin1Char('/'))) {
            return std::nullopt;
        }
        formats::FileRead read = formats::read_regular_file(to_filesystem_path(canonical), budget_);
        if (read.failure) {
            return std::nullopt;
        }
        // Relies on the read returning no more than budget_ bytes, since this unsigned value would
        // wrap otherwise. A file named twice is read and charged twice.
        budget_ -= read.bytes.size();
        return std::pair{canonical, QByteArray(reinterpret_cast<const char*>(read.bytes.data()),
                                               static_cast<qsizetype>(read.bytes.size()))};
    }

    // The reference to write, none to drop the attribute.
    std::optional<QString> image_reference(const QString& reference, const QString& base) {
        if (reference.isEmpty()) {
            return reference;
        }
        if (is_data_reference(reference)) {
            const qsizetype at = reference.lastIndexOf(QLatin1String("base64,"));
            if (at < 0) {
                return reference;  // the renderer reads only base64 data
            }
            const QByteArray decoded = QByteArray::fromBase64(reference.mid(at + 7).toLatin1());
            // Other pictures keep their reference exactly as written instead of being encoded
            // again.
            if (!picture_is_svg(decoded)) {
                return reference;
            }
            // Embedded data has no folder of its own, so its relative references start from that
            // of the surrounding document.
            const std::optional<QByteArray> safe = picture(decoded, base);
            if (!safe) {
                // The first 64 characters stand for the reference, which keeps the payload out of
                // the note; data references that agree in them are listed once.
                leave_out(reference.left(64));
                return std::nullopt;
            }
            // Everything up to and including "base64," (7 characters) is kept, and only the
            // payload is replaced.
            return reference.left(at + 7) + QString::fromLatin1(safe->toBase64());
        }
        const auto file = confined_file(reference, base);
        // The picture's own folder becomes the base for references inside it, while the root stays
        // that of the outermost SVG.
        const std::optional<QByteArray> safe =
            file ? picture(file->second, QFileInfo(file->first).absolutePath()) : std::nullopt;
        if (!safe) {
            leave_out(reference);
            return std::nullopt;
        }
        return QStringLiteral("data:application/octet-stream;base64,") + QString::fromLatin1(safe->toBase64());
    }

    void style_sheet(const QString& data, const QString& base, QXmlStreamWriter& writer, bool root_started) {
        // The renderer takes the href of the instruction as its file name.
        static const QRegularExpression href(QStringLiteral("href=\"(.+?)\""));
        const QRegularExpressionMatch match = href.match(data);
        if (!match.hasMatch()) {
            writer.writeProcessingInstruction(QStringLiteral("xml-stylesheet"), data);
            return;
        }
        const QString reference = match.captured(1);
        const auto file = confined_file(reference, base);
        if (!file) {
            leave_out(reference);
            return;
        }
        const QString css = QString::fromUtf8(file->second);
        if (root_started) {
            write_style(writer, css);
        } else {
            pending_styles_.append(css);
        }
    }

    static void write_style(QXmlStreamWriter& writer, QString css) {
        writer.writeStartElement(QStringLiteral("style"));
        writer.writeAttribute(QStringLiteral("type"), QStringLiteral("text/css"));
        // A CDATA section cannot hold its own end.
        writer.writeCharacters(css.replace(QLatin1String("]]>"), QLatin1String("]]&gt;")));
        writer.writeEndElement();
    }

    QString root_;
    std::uint64_t& budget_;
    QStringList& left_out_;
    int depth_;
    QStringList pending_styles_;
};

// A cheap search of the bytes that skips the XML rewrite for most plain drawings. A hit in
// ordinary text, such as a title with the word "image", costs just a rewrite.
bool names_a_reference(const QByteArray& text) {
    return text.contains("image") || text.contains("Image") || text.contains("xml-stylesheet");
}

}  // namespace

bool reads_as_svg(QImageReader& reader) {
    const QByteArray format = reader.format();
    return format == "svg" || format == "svgz";
}

ConfinedSvg confine_svg_references(std::span<const std::uint8_t> bytes, const QString& folder) {
    ConfinedSvg result;
    QByteArray text;
    if (is_gzip(bytes)) {
        const std::vector<std::uint8_t> inflated = svg::inflate_svgz_data(bytes);
        text = QByteArray(reinterpret_cast<const char*>(inflated.data()), static_cast<qsizetype>(inflated.size()));
    } else {
        text = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    if (!names_a_reference(text)) {
        result.bytes = std::move(text);
        return result;
    }
    // Must be canonical, because confined_file() compares it with canonical paths. A folder that
    // does not exist gives an empty root, and then no file is read.
    const QString root = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    std::uint64_t budget = kSvgReferencedFileBytes;
    Confiner confiner(root, budget, result.left_out, 0);
    result.bytes = confiner.rewrite(text, root);
    return result;
}

QString left_out_note(const QStringList& left_out) {
    if (left_out.isEmpty()) {
        return {};
    }
    QString list = left_out.mid(0, kNotedReferences).join(QStringLiteral(", "));
    // With 12 references the first 10 are listed, followed by " and 2 more".
    if (left_out.size() > kNotedReferences) {
        list += QCoreApplication::translate("QObject", " and %n more", nullptr,
                                            static_cast<int>(left_out.size() - kNotedReferences));
    }
    return QCoreApplication::translate(
               "QObject", "Left out SVG images and style sheets (only regular files in the SVG's folder or below it "
                          "are read): %1")
        .arg(list);
}

}  // namespace velmor::ui
