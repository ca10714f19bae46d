#pragma once

#include "presentation/features/admin/users/document_import/import_mapping_rule.h"

#include <QList>
#include <QTableView>

namespace vemlok::document_import {

// The saved import rules as a table: each rule's pattern, its type, the property it leads to, a
// switch for its auto-import and a button that deletes it. Painted by delegates over a model, so a
// long list of rules costs no widgets.
class MappingRulesTable final : public QTableView {
    Q_OBJECT

public:
    enum Column { Pattern, Type, Property, AutoImport, Delete, ColumnCount };

    explicit MappingRulesTable(QWidget* parent = nullptr);

    void setRules(QList<ImportMappingRule> rules);

signals:
    void autoImportToggled(int row);
    void deleteRequested(int row);

private:
    class Model;
    class ControlDelegate;

    void fitHeight();

    Model* m_model;
};

} // namespace vemlok::document_import
