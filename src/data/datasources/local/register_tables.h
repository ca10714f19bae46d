/*
 * Describes register rows in two shapes: full records for rows that are read, and column sets for
 * rows that are written. Each type lists its members as name and member pointer pairs in fields()
 * and passes itself to its FieldValue base, so generic code can walk the members without knowing
 * the type. The column sets also carry the name of their table. Their members are wrapped in
 * Value, which lets a column be left out of a write, something a record cannot express.
 */
#pragma once

#include "core/values/field_list.h"
#include "data/datasources/local/column_value.h"

namespace vemlok {

// Rows of energy_readings and projects as stored. Distinct from the domain entities of the same
// names. Meters and equipment are only ever written, so they have no row record.
namespace db {

// One stored reading. It holds no company or property; those are reached through the meter that
// meterId names.
struct EnergyReading final : FieldValue<EnergyReading> {
    QString id;
    QString meterId;
    Timestamp timestamp;
    // The initialiser matters because a plain double would otherwise start with an indeterminate
    // value.
    double value = 0;
    // An empty optional stands for NULL, which the unit column allows.
    std::optional<QString> unit;

    static constexpr std::string_view typeName = "EnergyReading";
    // Nothing in the struct ties a new member to this tuple, so one added above has to be added
    // here by hand, with its name.
    static constexpr auto fields() {
        return std::tuple{field("id", &EnergyReading::id), field("meterId", &EnergyReading::meterId),
                          field("timestamp", &EnergyReading::timestamp),
                          field("value", &EnergyReading::value), field("unit", &EnergyReading::unit)};
    }
    bool operator==(const EnergyReading&) const = default;
};

// One stored project. The optional members are exactly the columns that projects declares
// nullable; the other four are NOT NULL there.
struct Project final : FieldValue<Project> {
    QString id;
    QString companyId;
    QString propertyId;
    QString name;
    std::optional<double> budget;
    // Neither this type nor the table requires the start to lie before the end, or both to be
    // given.
    std::optional<Timestamp> startsAt;
    std::optional<Timestamp> endsAt;

    static constexpr std::string_view typeName = "Project";
    static constexpr auto fields() {
        return std::tuple{field("id", &Project::id),
                          field("companyId", &Project::companyId),
                          field("propertyId", &Project::propertyId),
                          field("name", &Project::name),
                          field("budget", &Project::budget),
                          field("startsAt", &Project::startsAt),
                          field("endsAt", &Project::endsAt)};
    }
    bool operator==(const Project&) const = default;
};

} // namespace db

// The columns of a register row to write: each present (possibly NULL) or absent. The insert
// forms take the required columns; the others stay absent unless set.
struct EnergyMetersCompanion final : FieldValue<EnergyMetersCompanion> {
    Value<QString> id;
    Value<QString> companyId;
    Value<QString> propertyId;
    // Two layers give three states: absent, present as NULL, and present with a text. The required
    // columns above have only the outer layer, so they cannot be written as NULL.
    Value<std::optional<QString>> label;
    Value<std::optional<QString>> type;
    // SQLite's implicit row number, which the table's column list does not declare. Left absent on
    // insert, it is chosen by SQLite.
    Value<qint64> rowid;

    // Takes the columns that energy_meters declares NOT NULL without a default; an insert lacking
    // one of them would be refused.
    static EnergyMetersCompanion insert(QString id, QString companyId, QString propertyId);

    static constexpr std::string_view typeName = "EnergyMetersCompanion";
    // Has to equal the name in the schema's table list, where lookup is by exact text and an
    // unknown name throws.
    static constexpr std::string_view tableName = "energy_meters";
    static constexpr auto fields() {
        using C = EnergyMetersCompanion;
        // The names here are those of the members, not of the columns: companyId stands for
        // company_id.
        return std::tuple{
            field("id", &C::id),       field("companyId", &C::companyId), field("propertyId", &C::propertyId),
            field("label", &C::label), field("type", &C::type),           field("rowid", &C::rowid)};
    }
    bool operator==(const EnergyMetersCompanion&) const = default;
};

// Columns of a reading to write. The value and the timestamp are required, so a reading without a
// measured number cannot be stored as NULL.
struct EnergyReadingsCompanion final : FieldValue<EnergyReadingsCompanion> {
    Value<QString> id;
    Value<QString> meterId;
    Value<Timestamp> timestamp;
    Value<double> value;
    Value<std::optional<QString>> unit;
    Value<qint64> rowid;

    static EnergyReadingsCompanion insert(QString id, QString meterId, Timestamp timestamp, double value);

    static constexpr std::string_view typeName = "EnergyReadingsCompanion";
    static constexpr std::string_view tableName = "energy_readings";
    static constexpr auto fields() {
        using C = EnergyReadingsCompanion;
        return std::tuple{
            field("id", &C::id),       field("meterId", &C::meterId), field("timestamp", &C::timestamp),
            field("value", &C::value), field("unit", &C::unit),       field("rowid", &C::rowid)};
    }
    bool operator==(const EnergyReadingsCompanion&) const = default;
};

// Columns of a piece of equipment to write. The unit is optional while the property is required,
// so equipment can belong to a property as a whole.
struct EquipmentsCompanion final : FieldValue<EquipmentsCompanion> {
    Value<QString> id;
    Value<QString> companyId;
    Value<QString> propertyId;
    Value<std::optional<QString>> unitId;
    Value<QString> label;
    Value<std::optional<QString>> category;
    Value<std::optional<QString>> serialNumber;
    // Present but empty writes NULL, which clears a stored date; absent names no new value for it.
    Value<std::optional<Timestamp>> installedAt;
    Value<qint64> rowid;

    static EquipmentsCompanion insert(QString id, QString companyId, QString propertyId, QString label);

    static constexpr std::string_view typeName = "EquipmentsCompanion";
    static constexpr std::string_view tableName = "equipments";
    static constexpr auto fields() {
        using C = EquipmentsCompanion;
        return std::tuple{field("id", &C::id),
                          field("companyId", &C::companyId),
                          field("propertyId", &C::propertyId),
                          field("unitId", &C::unitId),
                          field("label", &C::label),
                          field("category", &C::category),
                          field("serialNumber", &C::serialNumber),
                          field("installedAt", &C::installedAt),
                          field("rowid", &C::rowid)};
    }
    bool operator==(const EquipmentsCompanion&) const = default;
};

// Columns of a project to write; unlike the record that is read back, it can also carry a rowid.
struct ProjectsCompanion final : FieldValue<ProjectsCompanion> {
    Value<QString> id;
    Value<QString> companyId;
    Value<QString> propertyId;
    Value<QString> name;
    Value<std::optional<double>> budget;
    Value<std::optional<Timestamp>> startsAt;
    Value<std::optional<Timestamp>> endsAt;
    Value<qint64> rowid;

    static ProjectsCompanion insert(QString id, QString companyId, QString propertyId, QString name);

    static constexpr std::string_view typeName = "ProjectsCompanion";
    static constexpr std::string_view tableName = "projects";
    static constexpr auto fields() {
        using C = ProjectsCompanion;
        return std::tuple{field("id", &C::id),
                          field("companyId", &C::companyId),
                          field("propertyId", &C::propertyId),
                          field("name", &C::name),
                          field("budget", &C::budget),
                          field("startsAt", &C::startsAt),
                          field("endsAt", &C::endsAt),
                          field("rowid", &C::rowid)};
    }
    bool operator==(const ProjectsCompanion&) const = default;
};

} // namespace vemlok
