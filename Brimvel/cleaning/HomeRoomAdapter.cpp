/*
 * Narrows the view model's broad stateChanged() to isScanningChanged(), told only when the
 * scanning flag flips.
 */
#include "cleaning/HomeRoomAdapter.h"

HomeRoomAdapter::HomeRoomAdapter(QObject* parent) : HomeRoomAdapter(std::make_unique<HomeViewModel>(), parent) {}

HomeRoomAdapter::HomeRoomAdapter(std::unique_ptr<HomeViewModel> model, QObject* parent)
    : HomeRoomModel(parent), m_model(std::move(model)), m_wasScanning(m_model->state().isScanning)
{
    connect(m_model.get(), &HomeViewModel::stateChanged, this, [this] {
        const bool scanning = m_model->state().isScanning;
        if (scanning != m_wasScanning) {
            // Stored before the signal, so a further state change caused by a listener is compared
            // with the new value.
            m_wasScanning = scanning;
            emit isScanningChanged();
        }
    });
}

HomeRoomAdapter::~HomeRoomAdapter() = default;
