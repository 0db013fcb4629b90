#include "audit/formats/AuditFormatsServices.h"
