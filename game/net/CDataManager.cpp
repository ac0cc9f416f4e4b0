/*
 * Creates the single shared store on first use of getInstance.
 */
#include "net/CDataManager.h"

CDataManager* CDataManager::m_pInstance = nullptr;

CDataManager* CDataManager::getInstance() {
    if (!m_pInstance) m_pInstance = new CDataManager();
    return m_pInstance;
}
