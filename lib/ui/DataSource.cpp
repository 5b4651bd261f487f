/*
 * Relays a data set's signals, so that controls stay connected while the data set behind them is
 * swapped.
 */
#include "ui/DataSource.h"

#include "data/FDQuery.h"

namespace ui {

TDataSource::TDataSource(QObject *owner) : QObject(owner) { }

void TDataSource::SetDataSet(data::TFDQuery *dataSet)
{
    // Otherwise the former data set would keep signalling through here, and setting the same one
    // twice would relay everything twice.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &data::TFDQuery::dataSetChanged, this, &TDataSource::dataSetChanged);
        connect(dataSet, &data::TFDQuery::recordsFetched, this, &TDataSource::recordsFetched);
        connect(dataSet, &data::TFDQuery::currentChanged, this, &TDataSource::currentChanged);
    }
    emit dataSetChanged();
}

} // namespace ui
