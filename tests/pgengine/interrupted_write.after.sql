-- The session ended in the middle of the second write: the table written
-- first is whole, and no table of the second write is left.
DO $$
BEGIN
  IF (SELECT count(*) FROM interrupted.kept) <> 3 THEN
    RAISE EXCEPTION 'the table written first did not survive the interrupted write';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = 'interrupted'
             AND tablename NOT IN ('kept', 'qor$members', 'qor$variables')) THEN
    RAISE EXCEPTION 'the interrupted write left a table behind';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = 'interrupted'
             AND tablename LIKE 'qor$new$%') THEN
    RAISE EXCEPTION 'the interrupted write left its new table behind';
  END IF;
END $$;
