/*
 * Forwards the room's request for a scan to its view model, unless a listing or work under way
 * makes it needless.
 */
#include "cleaning/CleanRoomAdapter.h"

CleanRoomAdapter::CleanRoomAdapter(QObject* parent) : CleanRoomAdapter(std::make_unique<CleanViewModel>(), parent) {}

CleanRoomAdapter::CleanRoomAdapter(std::unique_ptr<CleanViewModel> model, QObject* parent)
    : CleanRoomModel(parent), m_model(std::move(model))
{
}

CleanRoomAdapter::~CleanRoomAdapter() = default;

void CleanRoomAdapter::scanUnlessScanned()
{
    // A finished scan that found nothing also counts, so an empty list starts no new one.
    if (m_model->scanComplete() || m_model->isScanning() || m_model->isCleaning())
        return;
    m_model->startScan();
}
