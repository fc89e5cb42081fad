print("reload target ran")
