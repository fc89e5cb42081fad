return {where = "other"}
