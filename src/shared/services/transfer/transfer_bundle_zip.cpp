/*
 * Builds the ZIP archive of a transfer in memory with libzip, without a temporary file. Both JSON
 * texts are made first, then added as entries, and the finished bytes are read back from the
 * buffer that the archive was written to. libzip reads the content of an entry only when the
 * archive is closed, which sets the order of the steps and how long the texts must live. A failed
 * step that is checked raises Error with the name of the step and libzip's own text.
 */
#include "shared/services/transfer/transfer_bundle_zip.h"

#include "core/json/json_reader.h"
#include "core/time/timestamp.h"
#include "domain/entities/transfer_bundle.h"
#include "domain/entities/transfer_request.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <memory>

namespace vemlok {
namespace {

QByteArray metadataOf(const TransferRequest& request, const TransferBundle& bundle,
                      const MaskedFields& maskedFields) {
    // Starts as an object so that a transfer without masked fields writes {} and not null. QMap
    // iterates by key, so the fields come out sorted by name.
    Json masked = Json::object();
    for (auto field = maskedFields.cbegin(); field != maskedFields.cend(); ++field)
        masked[field.key().toStdString()] = toJson(field.value());
    return dumpJson(Json{{"transferId", request.id.value().toStdString()},
                         {"propertyId", request.propertyId.value().toStdString()},
                         {"fromCompanyId", request.fromCompanyId.value().toStdString()},
                         {"toCompanyId", request.toCompanyId.value().toStdString()},
                         {"status", enumName(request.status).toStdString()},
                         {"bundleId", bundle.id.value().toStdString()},
                         {"createdAt", bundle.createdAt.toIso8601().toStdString()},
                         {"maskedFields", masked},
                         {"includedCommitIds", toJson(bundle.includedCommitIds)},
                         {"schema", "vemlok.transfer.v1"}});
}

// The text from zip_error_strerror belongs to the error object, so it is copied into the message
// here.
[[noreturn]] void fail(const char* step, zip_error_t* error) {
    throw Error(QStringLiteral("Could not write the transfer bundle (%1): %2")
                    .arg(QLatin1String(step), QString::fromUtf8(zip_error_strerror(error))));
}

// An archive written into memory; the buffer outlives the archive so that its bytes can be read.
class MemoryArchive final {
public:
    MemoryArchive() {
        zip_error_init(&m_error);
        m_buffer = zip_source_buffer_create(nullptr, 0, 0, &m_error);
        if (!m_buffer)
            fail("buffer", &m_error);
        // A successful open takes over one reference to the buffer and closing the archive
        // releases it. This second reference keeps the buffer readable for bytes().
        zip_source_keep(m_buffer);
        m_archive = zip_open_from_source(m_buffer, ZIP_TRUNCATE, &m_error);
        if (!m_archive)
            fail("open", &m_error);
    }
    ~MemoryArchive() {
        // Still set when bytes() was not reached or its close failed; discarding then drops the
        // archive without writing it. The reference kept by the constructor is released
        // afterwards.
        if (m_archive)
            zip_discard(m_archive);
        zip_source_free(m_buffer);
        zip_error_fini(&m_error);
    }
    // A copy would release the same libzip handles a second time.
    MemoryArchive(const MemoryArchive&) = delete;
    MemoryArchive& operator=(const MemoryArchive&) = delete;

    // The content must stay alive until bytes() is called.
    void add(const char* name, const QByteArray& content, time_t modifiedAt) {
        // The last argument, 0, leaves the data with the caller: libzip keeps the pointer and does
        // not free it.
        zip_source_t* source =
            zip_source_buffer(m_archive, content.constData(), zip_uint64_t(content.size()), 0);
        if (!source)
            fail("entry", zip_get_error(m_archive));
        const zip_int64_t index = zip_file_add(m_archive, name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds, so after a failure it has
            // to be freed here.
            zip_source_free(source);
            fail("entry", zip_get_error(m_archive));
        }
        if (zip_set_file_compression(m_archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) < 0 ||
            zip_file_set_mtime(m_archive, zip_uint64_t(index), modifiedAt, 0) < 0)
            fail("entry", zip_get_error(m_archive));
    }

    QByteArray bytes() {
        // Closing compresses the entries and writes the archive into the buffer; before that there
        // is nothing to read. It also frees the archive when it succeeds, hence the null below, so
        // bytes() can be called only once.
        if (zip_close(m_archive) < 0)
            fail("close", zip_get_error(m_archive));
        m_archive = nullptr;
        if (zip_source_open(m_buffer) < 0)
            fail("read", zip_source_error(m_buffer));
        zip_source_seek(m_buffer, 0, SEEK_END);
        // The position at the end is the length of the archive. The array can stay uninitialised
        // because the read must fill it completely, and a shorter read raises.
        QByteArray bytes(qsizetype(zip_source_tell(m_buffer)), Qt::Uninitialized);
        zip_source_seek(m_buffer, 0, SEEK_SET);
        const zip_int64_t read = zip_source_read(m_buffer, bytes.data(), zip_uint64_t(bytes.size()));
        zip_source_close(m_buffer);
        if (read != bytes.size())
            fail("read", zip_source_error(m_buffer));
        return bytes;
    }

private:
    zip_error_t m_error;
    zip_source_t* m_buffer = nullptr;
    zip_t* m_archive = nullptr;
};

} // namespace

QByteArray transferBundleZip(const TransferRequest& request, const TransferBundle& bundle,
                             const MaskedFields& maskedFields, const Timestamp& modifiedAt) {
    // Both texts are declared before the archive and so are destroyed after it, which keeps them
    // valid while libzip points into them.
    const QByteArray metadata = metadataOf(request, bundle, maskedFields);
    const QByteArray entries = dumpJson(Json{{"zevivov", Json::array()}});
    const auto modified = time_t(modifiedAt.secondsSinceEpoch());
    MemoryArchive archive;
    archive.add("metadata.json", metadata, modified);
    archive.add("zevivov.json", entries, modified);
    return archive.bytes();
}

} // namespace vemlok
