#pragma once

#include "data/FDQuery.h"

#include <QObject>
#include <QPointer>

namespace ui {

// Binds data-aware controls to a data set: controls read the records through it and hear
// from it when the data set opens, closes, grows or moves.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject *owner = nullptr);

    data::TFDQuery *DataSet() const { return m_dataSet; }
    void SetDataSet(data::TFDQuery *dataSet);

signals:
    void dataSetChanged();
    void recordsFetched();
    void currentChanged();

private:
    QPointer<data::TFDQuery> m_dataSet;
};

} // namespace ui
