return {where = "modules"}
